/*
 * Turns a DOS result code into one line of text for the user. The switch picks the reason, and a
 * shared prefix is put in front of it before the line is cut to fit.
 */
#include "platform/dos.h"
#include "zoryx/screen/screen.h"

LineText DosErrorMessage(int code) {
  std::string_view reason;
  switch (code) {
    case dos::FileNotFound: reason = "File not found"; break;
    case dos::PathNotFound: reason = "Path not found"; break;
    case dos::TooManyOpenFiles: reason = "Too many open files"; break;
    case dos::AccessDenied: reason = "File access denied"; break;
    case dos::InvalidHandle: reason = "Invalid file handle"; break;
    case dos::NotEnoughMemory: reason = "Not enough memory"; break;
    case dos::InvalidEnvironment: reason = "Invalid environment"; break;
    case dos::InvalidFormat: reason = "Invalid format"; break;
    case dos::InvalidDrive: reason = "Invalid drive specification"; break;
    case dos::RemoveCurrentDirectory: reason = "Cannot remove current directory"; break;
    case dos::NotSameDevice: reason = "Not same device"; break;
    case dos::ShortRead: reason = "Disk read error"; break;
    case dos::ShortWrite: reason = "Disk write error"; break;
    // A code without a case of its own gets this general advice, so the prefix is never shown
    // without a reason.
    default: reason = "Please check your disk / drive"; break;
  }
  return LineText::Cut("ERROR: " + std::string(reason));  // only shown
}
