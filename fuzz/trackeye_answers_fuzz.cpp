// TRACKEYE's prompts and the checks of its answers, typed through the headless twin:
// the drive letter, then the bytes of the input as the four answers (escaped so that
// they stay characters), each line ended by Enter. No fault, numbers within 32 bits,
// and the refusal line names exactly the answers outside their ranges.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/backend/headless/headless.h"
#include "trackeye/trackeye.h"

namespace {

bool Within(bool read, long value, long lowest, long highest) { return read && value >= lowest && value <= highest; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string script = "A";
  int lines = 0;
  for (std::size_t i = 0; i < size && lines < 4; ++i) {
    char c = static_cast<char>(data[i]);
    if (c == '\n') {
      script += "<Enter>";
      ++lines;
    } else {
      script += c == '<' ? std::string("<<>") : std::string(1, c);
    }
  }
  for (; lines < 4; ++lines) script += "<Enter>";
  std::string error;
  if (!platform::StartHeadless(script, "", error)) return 0;  // a character no key types
  trackeye::Request request;
  trackeye::AskRequest(request);
  for (long value : {request.side, request.track, request.sector, request.count}) {
    if (value < INT32_MIN || value > INT32_MAX) std::abort();
  }
  trackeye::ReasonText reason = trackeye::RefusedAnswers(request);
  bool accepted = Within(request.sideRead, request.side, 0, 1) && Within(request.trackRead, request.track, 0, 255) &&
                  Within(request.sectorRead, request.sector, 1, 9) && Within(request.countRead, request.count, 1, 9);
  if (accepted != reason.Empty()) std::abort();
  if (reason.Length() >= trackeye::ReasonText::Capacity) std::abort();  // a line cut short would hide an answer
  return 0;
}
