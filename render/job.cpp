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

void WriteJobView(RenderJob* pjob, const View& view) {
    pjob->view = view;
    const DoubleBounds b = DoubleBoundsOf(view, int(pjob->cxImage), int(pjob->cyImage));
    pjob->bounds = {b.xLeft, b.xRight, b.yBottom, b.yTop};
    pjob->ulIterations = view.iterations;
    pjob->usIterations = USHORT(view.iterations < 65535 ? view.iterations : 65535);
    pjob->colors.sColors = view.colors;
}
