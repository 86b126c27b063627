// Why a serial device could not be opened, from the error number the port recorded.
#include <cerrno>
#include <system_error>

#include "platform/serial_port.h"

namespace kad::platform {

SerialOpenFailure serialOpenFailure(int error) {
  SerialOpenCause cause = SerialOpenCause::Other;
  switch (error) {
    case EACCES:
    case EPERM: cause = SerialOpenCause::NoPermission; break;
    case EBUSY: cause = SerialOpenCause::InUse; break;  // held by another program, or locked by another uploader
    case ENOENT:
    case ENODEV:
    case ENXIO: cause = SerialOpenCause::Absent; break;  // no such file, or a device file with no port behind it
    default: break;
  }
  return {cause, std::generic_category().message(error)};
}

}  // namespace kad::platform
