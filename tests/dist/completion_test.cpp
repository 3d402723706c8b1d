// The bash completion, sourced into a bash without the bash-completion
// package and into one that has loaded it: the switches the manual page
// documents, archives by their extension in any case, then directories for
// the output path, whatever splits the line into words.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <sys/stat.h>

#include "tests/dist/manual_page.h"
#include "tests/support/require.h"
#include "tests/support/runner.h"

namespace velt_test {
namespace {

using Words = std::vector<std::string>;

constexpr const char* kBashCompletionScript = "/usr/share/bash-completion/bash_completion";

enum class Helpers { kNone, kBashCompletion };

// COMPREPLY, sorted, for the command line `line` with the cursor at its end.
// The line is cut into COMP_WORDS as bash cuts it: at blanks, and around
// each run of the characters : = < > & (those of COMP_WORDBREAKS that the
// cases use). Anything bash writes to stderr lands among the answers, so it
// fails the comparison.
Words Complete(const Sandbox& box, const std::string& line, Helpers helpers = Helpers::kNone) {
    const std::string script = R"(exec 2>&1
[ -z "$3" ] || source "$3"
source "$1"
COMP_LINE=$2 COMP_POINT=${#2} COMP_WORDS=() w=
kind() { case $1 in [:=\<\>\&]) k=break ;; *) k=word ;; esac; }
for ((i = 0; i < ${#2}; i++)); do
    c=${2:i:1}
    if [[ $c == [[:blank:]] ]]; then [ -z "$w" ] || COMP_WORDS+=("$w"); w=; continue; fi
    if [ -n "$w" ]; then
        kind "$c"; was=$k; kind "${w: -1}"
        [ "$was" = "$k" ] || { COMP_WORDS+=("$w"); w=; }
    fi
    w+=$c
done
COMP_WORDS+=("$w") COMP_CWORD=${#COMP_WORDS[@]}
((--COMP_CWORD))
_velt
printf '%s\n' "${COMPREPLY[@]}")";
    const std::string helper = helpers == Helpers::kBashCompletion ? kBashCompletionScript : "";
    RunOptions options;
    options.binary = "/bin/bash";
    options.environment = {"HOME=" + box.Path("")};
    const RunResult r =
        box.Run({"--norc", "--noprofile", "-c", script, "bash", VELT_COMPLETION, line, helper}, "", options);
    EXPECT_EQ(r.status, 0) << r.out;
    Words reply;
    std::istringstream lines(r.out);
    for (std::string answer; std::getline(lines, answer);) {
        if (!answer.empty()) reply.push_back(answer);
    }
    std::sort(reply.begin(), reply.end());
    return reply;
}

bool HaveBashCompletion() {
    struct stat st;
    return stat(kBashCompletionScript, &st) == 0;
}

Words Sorted(Words words) {
    std::sort(words.begin(), words.end());
    return words;
}

// Every case in both shells; without the package installed, the cases with
// it are skipped, visibly.
class Completion : public testing::TestWithParam<Helpers> {
protected:
    void SetUp() override {
        if (GetParam() == Helpers::kBashCompletion) {
            VELT_REQUIRE(HaveBashCompletion(), std::string("no ") + kBashCompletionScript, "tools/setup-deps test");
        }
    }
};

TEST_P(Completion, OffersTheDocumentedSwitches) {
    Sandbox box;
    const std::set<std::string> documented = DocumentedSwitches();
    const Words sorted(documented.begin(), documented.end());
    EXPECT_EQ(Complete(box, "velt -", GetParam()), sorted);
    EXPECT_EQ(Complete(box, "velt SET.OLM -", GetParam()), sorted);
    EXPECT_EQ(Complete(box, "velt --", GetParam()), (Words{"--help", "--version"}));
    EXPECT_EQ(Complete(box, "velt -e", GetParam()),
              (Words{"-e", "-e437", "-e737", "-e775", "-e850", "-e852", "-e855", "-e857", "-e860", "-e861", "-e862",
                     "-e863", "-e865", "-e866", "-e869"}));
}

TEST_P(Completion, OffersArchivesThenDirectories) {
    Sandbox box;
    box.MakeDir("disks");
    for (const char* name : {"A.OLM", "b.olm", "c.Olm", "d.exe", "E.EXE", "my set.olm", "notes.txt", "olm",
                             "x.olm.bak", "a:b.olm", "x=1.olm", "disks/SET2.OLM", "disks/README"}) {
        box.Write(name, "");
    }
    box.MakeDir("out");
    const Words archives{"A.OLM", "E.EXE", "b.olm", "c.Olm", "d.exe", "disks", "my set.olm", "out", "a:b.olm", "x=1.olm"};
    const Words directories{"disks", "out"};
    struct Case {
        std::string line;
        Words reply;
    } cases[] = {
        {"velt ", archives},
        {"velt -q -gPW ", archives},  // switches are not arguments
        {"velt b", {"b.olm"}},
        {"velt disks/", {"disks/SET2.OLM"}},
        {"velt A.OLM ", directories},
        {"velt -k A.OLM -o d", {"disks"}},
        {"velt A.OLM out ", {}},  // patterns follow the output path
        {"velt -l A.OLM ", {}},   // -p, -l, -t and -j read no path
        {"velt A.OLM -qp ", {}},
        {"velt -gPLT A.OLM ", directories},  // a password is no switch
        {"velt - ", directories},            // "-" is the archive
        // Bash cuts words at : and = and puts an answer behind the last one.
        {"velt a:", {"b.olm"}},
        {"velt x=", {"1.olm"}},
        {"velt a:b.olm ", directories},
        // A redirection's target is any file, and no argument.
        {"velt A.OLM > n", {"notes.txt"}},
        {"velt >log A.OLM ", directories},
        {"velt ~/d", {"~/d.exe", "~/disks"}},
        {"velt A.OLM 2>&1 ", directories},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Complete(box, c.line, GetParam()), Sorted(c.reply)) << "[" << c.line << "]";
    }
}

TEST_P(Completion, IsBoundToTheProgram) {
    Sandbox box;
    RunOptions options;
    options.binary = "/bin/bash";
    const std::string helper = GetParam() == Helpers::kBashCompletion ? kBashCompletionScript : "";
    const RunResult r = box.Run({"--norc", "--noprofile", "-c",
                                 "[ -z \"$2\" ] || source \"$2\"; source \"$1\" && complete -p velt", "bash",
                                 VELT_COMPLETION, helper},
                                "", options);
    EXPECT_EQ(r.out, "complete -F _velt velt\n");
}

INSTANTIATE_TEST_SUITE_P(Shells, Completion, testing::Values(Helpers::kNone, Helpers::kBashCompletion),
                         [](const testing::TestParamInfo<Helpers>& param) {
                             return param.param == Helpers::kNone ? "PlainBash" : "BashCompletion";
                         });

}  // namespace
}  // namespace velt_test
