#include "screen/screen.h"

LineText DosErrorMessage(int code) {
  std::string_view reason;
  switch (code) {
    case 2: reason = "File not found"; break;
    case 3: reason = "Path not found"; break;
    case 4: reason = "Too many open files"; break;
    case 5: reason = "File access denied"; break;
    case 6: reason = "Invalid file handle"; break;
    case 8: reason = "Not enough memory"; break;
    case 10: reason = "Invalid environment"; break;
    case 11: reason = "Invalid format"; break;
    case 15: reason = "Invalid drive specification"; break;
    case 16: reason = "Cannot remove current directory"; break;
    case 17: reason = "Not same device"; break;
    case 100: reason = "Disk read error"; break;
    case 101: reason = "Disk write error"; break;
    default: reason = "Please check your disk / drive"; break;
  }
  return LineText("ERROR: " + std::string(reason));
}
