// A renderer file that reaches up into the game: the layer check must name it.
#include "render/pose.h"
#include "actors/enemy_npc.h"
#include "platform/engine/node.h"
