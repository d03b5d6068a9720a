#pragma once

// Keeps the command within the memory the system can give it: the address space it may take
// is limited to what it has when it starts and what the system has available then (free,
// reclaimable and free swap). Past that an allocation fails, std::bad_alloc is thrown and the
// command says "недостаточно памяти" and exits, where otherwise the system would kill it (or
// another program) for memory. A lower limit already set stays. Nothing happens where the
// system does not tell what is available (outside Linux), nor in a build with the address
// sanitizer (its shadow memory is address space it reserves and never fills).
void limitMemoryToAvailable();
