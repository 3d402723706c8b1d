// The bash completion, sourced into a bash that has no completion package:
// the switches the manual page documents, archives by their extension in
// any case, then directories for the output path.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "tests/dist/manual_page.h"
#include "tests/support/runner.h"

namespace velt_test {
namespace {

using Words = std::vector<std::string>;

// COMPREPLY, sorted, for the command line `words` with the cursor on its
// last word. Anything bash writes to stderr lands among the answers, so it
// fails the comparison.
Words Complete(const Sandbox& box, const Words& words) {
    const std::string script =
        "exec 2>&1; source \"$1\"; shift; COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1)); _velt; "
        "printf '%s\\n' \"${COMPREPLY[@]}\"";
    Words args{"--norc", "--noprofile", "-c", script, "bash", VELT_COMPLETION};
    args.insert(args.end(), words.begin(), words.end());
    RunOptions options;
    options.binary = "/bin/bash";
    const RunResult r = box.Run(args, "", options);
    EXPECT_EQ(r.status, 0) << r.out;
    Words reply;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty()) reply.push_back(line);
    }
    std::sort(reply.begin(), reply.end());
    return reply;
}

TEST(Completion, OffersTheDocumentedSwitches) {
    Sandbox box;
    const std::set<std::string> documented = DocumentedSwitches();
    const Words sorted(documented.begin(), documented.end());
    EXPECT_EQ(Complete(box, {"velt", "-"}), sorted);
    EXPECT_EQ(Complete(box, {"velt", "SET.OLM", "-"}), sorted);
    EXPECT_EQ(Complete(box, {"velt", "--"}), (Words{"--help", "--version"}));
    EXPECT_EQ(Complete(box, {"velt", "-e"}), (Words{"-e", "-e437", "-e737", "-e775", "-e850", "-e852", "-e855", "-e857", "-e860",
                                                     "-e861", "-e862", "-e863", "-e865", "-e866", "-e869"}));
}

TEST(Completion, OffersArchivesThenDirectories) {
    Sandbox box;
    box.MakeDir("disks");
    for (const char* name : {"A.OLM", "b.olm", "c.Olm", "d.exe", "E.EXE", "my set.olm", "notes.txt", "olm",
                             "x.olm.bak", "disks/SET2.OLM", "disks/README"}) {
        box.Write(name, "");
    }
    box.MakeDir("out");
    const Words archives{"A.OLM", "E.EXE", "b.olm", "c.Olm", "d.exe", "disks", "my set.olm", "out"};
    const Words directories{"disks", "out"};
    struct Case {
        Words words;
        Words reply;
    } cases[] = {
        {{"velt", ""}, archives},
        {{"velt", "-q", "-gPW", ""}, archives},  // switches are not arguments
        {{"velt", "b"}, {"b.olm"}},
        {{"velt", "disks/"}, {"disks/SET2.OLM"}},
        {{"velt", "A.OLM", ""}, directories},
        {{"velt", "-k", "A.OLM", "-o", "d"}, {"disks"}},
        {{"velt", "A.OLM", "out", ""}, {}},  // nothing follows the output path
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& w : c.words) line += "[" + w + "]";
        EXPECT_EQ(Complete(box, c.words), c.reply) << line;
    }
}

TEST(Completion, IsBoundToTheProgram) {
    Sandbox box;
    RunOptions options;
    options.binary = "/bin/bash";
    const RunResult r =
        box.Run({"--norc", "--noprofile", "-c", "source \"$1\" && complete -p velt", "bash", VELT_COMPLETION}, "",
                options);
    EXPECT_EQ(r.out, "complete -F _velt velt\n");
}

}  // namespace
}  // namespace velt_test
