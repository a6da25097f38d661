#include "render/job.h"

RenderJob rjob = {
    {-2.25, 1.75, -1.5, 1.5},  // bounds: the default view
    {0, 0, 0},                 // colours: set from the display at creation
    0, 0,                      // fRestart, fQuit
    0, 0, 0,                   // hpsWindow, hpsMemory, hwndClient
    0, 0, 0, 0, 0,             // cxImage, cyImage, cxClient, cyClient, cyStatus
    0, 0,                      // semStart, semBusy: clear
    0,                         // usIterations: 500 is set at creation
    0,                         // ulIterations: likewise
    View{},                    // view: made from the bounds at creation
};
