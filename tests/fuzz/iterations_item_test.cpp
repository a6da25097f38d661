// The Iterations path through the entry field of the real Iterations
// dialog (its own procedure and template) and the platform's 16-bit
// conversion of the field's text (fuzzed on its own in text_paths.cpp). A million texts with the field's
// nine-character limit, then long texts with the limit lifted, each checked
// against the conversion's contract: a whole decimal number (blanks around
// it allowed, a sign only when signed) in the type's range converts, every
// other text fails and gives 0.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "dialogs/dialogs.h"
#include "platform/testing/testing.h"
#include "resources/ids.h"
#include "tests/fuzz/text_paths.h"

namespace {

struct TextGenerator {
    std::mt19937_64 rng{0x17E2};
    unsigned Below(unsigned n) { return unsigned(rng() % n); }
    std::string Next(unsigned maxLength) {
        static const char kLikely[] = "0123456789012345678900000065535 \t+-.eEx";
        unsigned length = Below(maxLength + 1);
        bool anyByte = Below(10) == 0;
        std::string s;
        for (unsigned i = 0; i < length; ++i) {
            char c = anyByte ? char(1 + Below(255)) : kLikely[Below(sizeof kLikely - 1)];
            s.push_back(c);  // never NUL: the text is a C string
        }
        return s;
    }
};

int failures = 0;

void CheckOne(HWND hwndDlg, const std::string& text) {
    WinSetDlgItemText(hwndDlg, IDC_ITERATIONS, text.c_str());
    // What the field holds (the field may cut the text to its limit).
    char held[1024];
    WinQueryDlgItemText(hwndDlg, IDC_ITERATIONS, sizeof held, held);
    for (bool fSigned : {false, true}) {
        SHORT s = 0x5A5A;
        BOOL ok = WinQueryDlgItemShort(hwndDlg, IDC_ITERATIONS, &s, fSigned ? TRUE : FALSE);
        long expected = 0;
        bool expectOk = ExpectedItemShort(held, fSigned, &expected);
        long got = fSigned ? long(s) : long(USHORT(s));
        if (bool(ok) != expectOk || got != (expectOk ? expected : 0)) {
            if (++failures <= 10)
                ADD_FAILURE() << "text \"" << held << "\" signed " << fSigned << ": result " << ok
                              << " value " << got << ", expected " << expectOk << " value "
                              << expected;
        }
    }
}

TEST(IterationsFuzz, FieldTextConvertsExactlyAsTheContractSays) {
    HAB hab = WinInitialize(0);
    HMQ hmq = WinCreateMsgQueue(hab, 0);
    ULONG usIterations = 500;
    int texts = 0;
    bool ran = false;
    ptest::Later([&] {
        HWND hwndDlg = ptest::ActiveModal();
        ASSERT_NE(hwndDlg, NULLHANDLE);
        // The dialog shows the current limit in its field.
        char sz[16];
        WinQueryDlgItemText(hwndDlg, IDC_ITERATIONS, sizeof sz, sz);
        EXPECT_STREQ(sz, "500");

        TextGenerator gen;
        for (int i = 0; i < 1'000'000; ++i, ++texts) CheckOne(hwndDlg, gen.Next(12));
        // Texts of any length: the conversion must not depend on the limit.
        WinSendDlgItemMsg(hwndDlg, IDC_ITERATIONS, EM_SETTEXTLIMIT, MPFROMSHORT(1000), MPVOID);
        for (int i = 0; i < 50'000; ++i, ++texts) CheckOne(hwndDlg, gen.Next(600));
        for (const char* edge : {"65535", "65536", " 00065535 ", "+1", "-0", "0", "", " ", "\t7\t",
                                 "99999999999999999999999", "1 2", "32767", "-32768", "-32769"})
            CheckOne(hwndDlg, edge);
        ran = true;
        WinSendMsg(hwndDlg, WM_COMMAND, MPFROMSHORT(DID_CANCEL), MPFROM2SHORT(CMDSRC_OTHER, 0));
    });
    ULONG result = WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, IterDlgProc, 0, IDD_ITERATIONS, &usIterations);
    EXPECT_TRUE(ran);
    EXPECT_EQ(result, 0u);              // Cancel
    EXPECT_EQ(usIterations, 500u);      // untouched
    EXPECT_EQ(failures, 0) << "of " << texts << " texts";
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
}

}  // namespace
