#include "FormattedStream.h"

namespace orna {

FormattedStream::~FormattedStream() = default;

} // namespace orna
