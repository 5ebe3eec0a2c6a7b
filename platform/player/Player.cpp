// The Player interface has no code of its own; this unit carries its meta-object.
#include "platform/player/Player.h"
