// The File commands: Save Image..., Copy Image, Exit.
#pragma once

#include "platform/platform.h"

MRESULT FileCommand(HWND hwnd, USHORT idCommand);
