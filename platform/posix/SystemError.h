#pragma once

#include "platform/Files.h"

#include <QString>

#include <cstring>

namespace Platform {

// The system's words for an errno value, as QFile gives them.
inline QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// A failure with the system's words for an errno value: every POSIX failure is worded here.
inline Status failureOf(int error)
{
    return Status::failure(systemReason(error));
}

} // namespace Platform
