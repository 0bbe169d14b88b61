// A game header that may include the whole platform.
#pragma once
#include "platform/engine/node.h"
