#include "platform/media/MediaError.h"
