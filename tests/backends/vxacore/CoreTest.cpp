// The core backend's services that need no network.
#include "backends/vxacore/CoreLog.h"
#include "backends/vxacore/TransferRecord.h"
#include "common/TVXAException.h"
#include "platform/vxacore/TAssertionFailure.h"
#include "platform/vxacore/TOSSpecific.h"
#include "platform/vxacore/TRootObject.h"
#include "tests/programs/Child.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/Variable.h"

#include <boost/shared_ptr.hpp>
#include <gmock/gmock.h>

#include <chrono>
#include <filesystem>

using namespace NORXVXA20;
using testing::AllOf;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testing::StartsWith;
using testing::ThrowsMessage;
using testing::UnorderedElementsAre;

namespace {

TEST(MaskingTest, CredentialsBeforeAHostAreMasked)
{
    const std::pair<const char*, const char*> cases[] = {
        {"sftp://user:pass@192.0.2.5/tmp", "sftp://***@192.0.2.5/tmp"},
        {"user:p@ss:w/rd@host", "***@host"},
        {"user: leading blank@host", "***@host"},
        {"Remote Path:user:pa ss@192.0.2.5/tmp, Local", "Remote ***@192.0.2.5/tmp, Local"},
        {"of sftp://u:p@a/x and sftp://v:q@b/y", "of sftp://***@b/y"},
        {"first user:pass@host\nsecond u:p@h\n", "first ***@host\nsecond ***@h\n"},
        {"TQMMFFDC::Capture(): Getting file = a@b.tgz",
         "TQMMFFDC::Capture(): Getting file = a@b.tgz"},
        {"  adding: a@b.txt (stored 0%)", "  adding: a@b.txt (stored 0%)"},
        {"http://host:5988/cimom", "http://host:5988/cimom"},
    };
    for (const auto& [line, masked] : cases)
        EXPECT_EQ(MaskSecrets(line), masked);
}

TEST(MaskingTest, RegisteredSecretsAreMaskedWhereverTheyStand)
{
    RegisterSecret("canary-1");
    RegisterSecret("canary-1-longer");
    RegisterSecret("x");
    RegisterSecret("");
    EXPECT_EQ(MaskSecrets("a canary-1-longer, canary-1canary-1 x"), "a ***, ****** x");
}

TEST(CoreLogTest, RecordsAreWrittenAtOnceAndMasked)
{
    const TemporaryDirectory directory;
    const std::string path = directory / "core.log";
    SetVariable("VXA_LOG_LEVEL", "2");
    ASSERT_TRUE(OpenCoreLog(path));
    ILogger* logger = TRootObject::GetCoreLogger();
    ASSERT_NE(logger, nullptr);
    logger->Log(0, "level 0 {} %s");
    logger->Log(2, "sftp://user:hidden@host");
    logger->Log(3, "beyond the level");
    EXPECT_FALSE(OpenCoreLog(directory.Write("file", "") + "/core.log"));
    EXPECT_EQ(TRootObject::GetCoreLogger(), logger) << "the one before stays";
    const std::string written = ContentsOf(path);
    EXPECT_THAT(written, HasSubstr(" level 0 {} %s"));
    EXPECT_THAT(written, HasSubstr(" sftp://***@host"));
    EXPECT_THAT(written, Not(HasSubstr("beyond")));
    CloseCoreLog();
    EXPECT_EQ(TRootObject::GetCoreLogger(), nullptr);
    ASSERT_TRUE(OpenCoreLog(path, 3));
    ClearVariable("VXA_LOG_LEVEL");
    TRootObject::GetCoreLogger()->Log(3, "appended");
    CloseCoreLog();
    EXPECT_THAT(ContentsOf(path), AllOf(StartsWith(written), HasSubstr("appended")));
}

TEST(StatusTextsTest, EveryCodeHasALastingText)
{
    const std::string* first = &TVXAStatusCode(TVXAStatusCode::eFailed).TranslateStatusCode();
    EXPECT_EQ(first, &TVXAStatusCode(TVXAStatusCode::eFailed).TranslateStatusCode());
    for (int code : {27, 33, 34, 35})
        EXPECT_THAT(TVXAException(static_cast<EVXAStatusCode>(code)).what(),
                    Not(HasSubstr(std::to_string(code))));
    EXPECT_THAT(TVXAException(static_cast<EVXAStatusCode>(4711)).what(), HasSubstr("4711"));
}

class AliveCounter : public ITransferListener {
public:
    AliveCounter() { SetTransferListener(this); }
    ~AliveCounter() override { SetTransferListener(nullptr); }
    void OnNamesListed(const std::vector<std::string>&) override {}
    void OnFileBegun(const std::string&) override {}
    void OnBytes(const std::string&, std::int64_t, std::int64_t) override {}
    void OnFileDone(const TransferredFile&) override {}
    void OnAlive() override { ++count; }
    int count = 0;
};

TEST(WaitingTest, SleepTakesMillisecondsAndShowsThatItIsAlive)
{
    AliveCounter alive;
    const auto begin = std::chrono::steady_clock::now();
    TOSSpecific::USleep(2100);
    EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(2100));
    EXPECT_GE(alive.count, 2);
}

TEST(WaitingTest, ProgramEndsItselfOrAtItsLimitOfSilence)
{
    AliveCounter alive;
    const std::string child = kTestChild;
    EXPECT_EQ(TOSSpecific::SpawnProcess(child + " words two words", 60), "[two][words]");
    EXPECT_THROW(TOSSpecific::SpawnProcess("no-such-program-anywhere", 60), TVXAException);
    const std::string held = TemporaryDirectory() / "held";
    EXPECT_THAT([&] { TOSSpecific::SpawnProcess(child + " hold " + held, 2); },
                ThrowsMessage<TVXAException>(HasSubstr("could not be carried out")));
    EXPECT_GE(alive.count, 1);
}

TEST(DirectoriesTest, AreMadeOnceAndListedWithoutThemselves)
{
    const TemporaryDirectory directory;
    const std::string path = directory / "new";
    TOSSpecific::CreateDir(path);
    EXPECT_TRUE(TOSSpecific::DirExists(path));
    EXPECT_THROW(TOSSpecific::CreateDir(path), TVXAException);
    EXPECT_THROW(TOSSpecific::CreateDir(directory / "a" + "/b"), TVXAException);
    EXPECT_FALSE(TOSSpecific::DirExists(directory.Write(".file", "x")));
    EXPECT_THAT(TOSSpecific::ListDir(directory.Path()), UnorderedElementsAre("new", ".file"));
    EXPECT_THAT(TOSSpecific::ListDir(directory / "missing"), IsEmpty());
}

TEST(AssertionTest, EmptySharedPointerThrowsWhatIsNoStatusException)
{
    const boost::shared_ptr<std::string> empty;
    try {
        static_cast<void>(empty->size());
        FAIL() << "no assertion";
    } catch (const TAssertionFailure& caught) {
        EXPECT_THAT(caught.what(), HasSubstr("px != 0"));
    }
}

TEST(KeyboardTest, NoKeyWaitsWhereTheInputIsNoTerminal)
{
    EXPECT_FALSE(TOSSpecific::IsKeyWaiting());
    EXPECT_EQ(TOSSpecific::GetKeyboardChar(), -1);
}

} // namespace
