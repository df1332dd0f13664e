// Text is header-only; this file keeps the platform library non-empty until the
// services land.
#include "platform/text.h"
