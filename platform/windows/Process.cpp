// platform/Process.h on Windows: nothing to set up.
#include "platform/Process.h"

namespace Platform {

void letWritesFailPastFileSizeLimit()
{
}

void letWritesFailOnClosedPipes()
{
}

void limitMemoryToAvailable()
{
}

} // namespace Platform
