#include "container/coder_methods.h"
namespace tr {
void compressLH5(TCompThreadSafety&) {}
}
