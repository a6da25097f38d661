// The dialog templates as records: what the dialog manager relies on
// beyond the plain positions (text counts, the icon reference, the radio
// group, the default button, items inside their frame).
#include <gtest/gtest.h>

#include <cstring>

#include "resources/ids.h"
#include "resources/resources.h"

namespace {

struct Named {
    const char* name;
    const DLGTEMPLATE* pdt;
    USHORT cItems;
};
const Named templates[] = {
    {"Coordinates", &dlgCoords, 11},
    {"Colors", &dlgColors, 6},
    {"Iterations", &dlgIterations, 5},
    {"About", &dlgAbout, 6},
    {"Palette", &dlgPalette, 30},
};

bool IsIcon(const DLGTITEM& it) { return it.windowClass == WC_STATIC && (it.style & 0xFF) == SS_ICON; }

TEST(DialogTemplates, FrameFirstThenItemsInsideIt) {
    for (const Named& t : templates) {
        SCOPED_TRACE(t.name);
        ASSERT_EQ(t.pdt->cItems, t.cItems);
        EXPECT_EQ(t.pdt->codepage, 850);
        const DLGTITEM& frame = t.pdt->items[0];
        EXPECT_EQ(frame.windowClass, WC_FRAME);
        // A title bar with the dialog's name, so that it can be moved.
        EXPECT_EQ(frame.ctlData, FCF_TITLEBAR | FCF_DLGBORDER);
        EXPECT_EQ(frame.style, WS_CLIPSIBLINGS | WS_SAVEBITS | FS_DLGBORDER);
        EXPECT_STREQ(frame.text, t.name);
        EXPECT_EQ(frame.cchText, std::strlen(t.name));
        int cDefault = 0;
        for (USHORT i = 1; i < t.pdt->cItems; i++) {
            const DLGTITEM& it = t.pdt->items[i];
            SCOPED_TRACE(i);
            EXPECT_NE(it.windowClass, WC_FRAME);
            EXPECT_TRUE(it.style & WS_VISIBLE);
            EXPECT_GE(it.x, 0);
            EXPECT_GE(it.y, 0);
            EXPECT_LE(it.x + it.cx, frame.cx);
            EXPECT_LE(it.y + it.cy, frame.cy);
            if (!IsIcon(it)) {
                EXPECT_EQ(it.cchText, std::strlen(it.text));
            }
            if (it.windowClass == WC_BUTTON && (it.style & BS_DEFAULT)) {
                cDefault++;
                EXPECT_EQ(it.id, DID_OK);
            }
        }
        EXPECT_EQ(cDefault, 1) << "Enter needs one default button";
    }
}

TEST(DialogTemplates, AboutIconRefersToIconResourceOne) {
    int cIcons = 0;
    for (USHORT i = 0; i < dlgAbout.cItems; i++) {
        const DLGTITEM& it = dlgAbout.items[i];
        if (!IsIcon(it)) continue;
        cIcons++;
        ASSERT_EQ(it.cchText, 3);
        const auto* pb = reinterpret_cast<const unsigned char*>(it.text);
        EXPECT_EQ(pb[0], 0xFF);
        EXPECT_EQ(pb[1] | (pb[2] << 8), int(ID_RESOURCE));
    }
    EXPECT_EQ(cIcons, 1);
}

// The three radio buttons are one group: only the first starts it, none is
// a tab stop, and the OK button after them starts the next group.
TEST(DialogTemplates, ColorsRadioButtonsFormOneGroup) {
    const USHORT ids[] = {IDC_2COLORS, IDC_16COLORS, IDC_256COLORS};
    for (int k = 0; k < 3; k++) {
        const DLGTITEM& it = dlgColors.items[1 + k];
        EXPECT_EQ(it.windowClass, WC_BUTTON);
        EXPECT_EQ(it.id, ids[k]);
        EXPECT_EQ(it.style & 0xFFFF, BS_AUTORADIOBUTTON);
        EXPECT_EQ(bool(it.style & WS_GROUP), k == 0);
        EXPECT_FALSE(it.style & WS_TABSTOP);
    }
    EXPECT_TRUE(dlgColors.items[4].style & WS_GROUP);
}

// The program's resource table finds each template under its id.
TEST(DialogTemplates, ListedUnderTheirIds) {
    const struct {
        ULONG id;
        const DLGTEMPLATE* pdt;
    } wanted[] = {{IDD_COORDS, &dlgCoords}, {IDD_COLORS, &dlgColors}, {IDD_ITERATIONS, &dlgIterations},
                  {IDD_ABOUT, &dlgAbout}, {IDD_PALETTE, &dlgPalette}};
    for (const auto& w : wanted) {
        int cFound = 0;
        for (ULONG i = 0; i < cresProgram; i++)
            if (aresProgram[i].type == RT_DIALOG && aresProgram[i].id == w.id) {
                cFound++;
                EXPECT_EQ(aresProgram[i].data, w.pdt);
            }
        EXPECT_EQ(cFound, 1) << w.id;
    }
}

}  // namespace
