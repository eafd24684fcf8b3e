#include "container/coder_methods.h"
namespace tr {
void expandLH5(TCompThreadSafety&, int32_t) {}
}
