// An engine header that reaches across into the system's files: the layer check must name it.
#pragma once
#include "platform/system/save_store.h"
