#pragma once

// What a program sets up about itself at start-up, where the systems differ. One
// implementation per system: platform/posix/Process.cpp, platform/windows/Process.cpp.
namespace Platform {

// Lets a write past the process's file-size limit fail with its error (EFBIG), as a full disk
// does, instead of the system ending the process (SIGXFSZ) in the middle of a batch. Nothing
// on Windows, which has no such limit.
void letWritesFailPastFileSizeLimit();

// Lets a write into a pipe or FIFO whose reader has gone fail with its error (EPIPE) instead
// of the system ending the process (SIGPIPE): `map2qcf a.map b.map | head -1` converts both
// maps and reports the lost output with its exit code, and the window shows an error box.
// Nothing on Windows, where such a write fails anyway.
void letWritesFailOnClosedPipes();

// Keeps the command within the memory the system can give it: the address space it may take
// is limited to what it has when it starts and what the system has available then (free,
// reclaimable and free swap). Past that an allocation fails, std::bad_alloc is thrown and the
// command says "недостаточно памяти" and exits, where otherwise the system would kill it (or
// another program) for memory. A lower limit already set stays. Nothing happens where the
// system does not tell what is available (it does through /proc/meminfo on Linux), nor in a
// build with the address sanitizer (its shadow memory is address space it reserves and never
// fills).
void limitMemoryToAvailable();

} // namespace Platform
