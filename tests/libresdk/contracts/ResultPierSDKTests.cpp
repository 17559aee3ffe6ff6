// Typed SDK results: failed answers, data that does not fit the record, arrays, maps (null apart
// from empty), JSON null, DataCopy, and the conversion error line without the purchase token.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PierCommerceOverSea/PierSDKResult.h"
#include "libbase/DebugUtils.h"
#include "libresdk/PierSDKHelper/BillingOrderData.h"
#include "libresdk/PierSDKHelper/ConfirmDeliveryOrderData.h"
#include "libresdk/PierSDKHelper/ExperimentData.h"
#include "libresdk/PierSDKHelper/PierSDKResultSDKInit.h"
#include "libresdk/PierSDKHelper/ResultPierSDK.h"
#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"

using namespace Qor::SDK;
using namespace Qor::SDK::PierSDKHelper;
using Qor::Utils::DebugUtils;

namespace {

// Builds the untyped answer that SetResult converts. The texts are taken by value and moved in, so
// a caller can pass literals or temporaries.
Pier::PierSDKResult Raw(bool success, std::string data, std::string msg = "") {
    Pier::PierSDKResult r;
    r.success = success;
    r.data = std::move(data);
    r.msg = std::move(msg);
    return r;
}

// Collects the text of each log message, so that a test can check both what was logged and that
// nothing was.
class ResultPierSDKTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Engine::Runtime::Get().Reset();
        Engine::Log::setEcho(false);
        DebugUtils::LogLevel = DebugUtils::DebugLogLevel::Info;
        // The listener captures this fixture, so TearDown has to clear it before the fixture is
        // destroyed.
        Engine::Log::messageReceived().Add(
            [this](const std::string& m, const std::string&, Engine::LogType) { lines.push_back(m); });
    }
    void TearDown() override {
        Engine::Log::messageReceived().Clear();
        Engine::Runtime::Get().Reset();
    }
    std::vector<std::string> lines;
};

}  // namespace

TEST_F(ResultPierSDKTest, AFailedAnswerHasNoDataButIsAccepted) {
    ResultPierSDK<PierSDKResultSDKInit> r;
    // The payload would fit the record, so the null data below comes from the failed flag and not
    // from a conversion error. The return value tells whether the answer was accepted, not whether
    // the SDK call succeeded.
    EXPECT_TRUE(r.SetResult(Raw(false, R"({"userId":5})", "no network")));
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.msg, "no network");
    EXPECT_EQ(r.data, nullptr);
    EXPECT_TRUE(lines.empty());
}

TEST_F(ResultPierSDKTest, DataThatDoesNotFitTheRecordIsRefusedAndLogged) {
    struct Case {
        // In order: text that is no JSON, a string where a number belongs, an array in place of an
        // object, and a number where a bool belongs.
        const char* data;
    } cases[] = {{"not json"}, {R"({"userId":"123"})"}, {"[1,2]"}, {R"({"newUser":1})"}};
    for (auto& c : cases) {
        lines.clear();
        ResultPierSDK<PierSDKResultSDKInit> r;
        EXPECT_FALSE(r.SetResult(Raw(true, c.data))) << c.data;
        // The flag is taken from the raw answer even when conversion fails, so success alone
        // doesn't mean that data is set.
        EXPECT_TRUE(r.success);
        EXPECT_EQ(r.data, nullptr);
        ASSERT_EQ(lines.size(), 1u) << c.data;
        // rfind with position 0 is a "starts with" test. What follows the comma is the error's own
        // text and is left open.
        EXPECT_EQ(
            lines[0].rfind(std::string("PierSDKResultSDKInit parse json data failed:") + c.data + ", ", 0),
            0u)
            << lines[0];
    }
}

TEST_F(ResultPierSDKTest, RecordsArraysAndJsonNull) {
    ResultPierSDK<PierSDKResultSDKInit> init;
    // The id is 2^53 + 1, which a double can't hold: a detour through floating point would give
    // 9007199254740992. The unknown member "extra" is ignored.
    ASSERT_TRUE(init.SetResult(Raw(true, R"({"countryCode":"DE","userId":9007199254740993,"extra":[1]})")));
    ASSERT_TRUE(init.data);
    EXPECT_EQ(init.data->countryCode, "DE");
    EXPECT_EQ(init.data->userId, 9007199254740993) << "64-bit ids keep every digit";

    ResultPierSDK<std::vector<ConfirmDeliveryOrderData>> orders;
    ASSERT_TRUE(
        orders.SetResult(Raw(true, R"([{"productId":"a","orderId":"1"},{"productId":"b","orderId":"2"}])")));
    ASSERT_TRUE(orders.data);
    ASSERT_EQ(orders.data->size(), 2u);
    EXPECT_EQ((*orders.data)[1].orderId, "2");

    ResultPierSDK<ExperimentData> none;
    // JSON null is accepted but leaves no record, so a caller must check data even after SetResult
    // returned true.
    EXPECT_TRUE(none.SetResult(Raw(true, "null")));
    EXPECT_EQ(none.data, nullptr);

    ResultPierSDK<ExperimentData> partial;
    ASSERT_TRUE(partial.SetResult(Raw(true, R"({"markNum":2})")));
    EXPECT_EQ(partial.data->experimentId, "NULL") << "members absent from the data keep their defaults";
    EXPECT_EQ(partial.data->markNum, 2);
}

TEST_F(ResultPierSDKTest, MapsKeepNullApartFromEmpty) {
    ResultPierSDK<ObjectMap> empty;
    ASSERT_TRUE(empty.SetResult(Raw(true, "{}")));
    ASSERT_TRUE(empty.data);
    EXPECT_TRUE(empty.data->empty());

    ResultPierSDK<ObjectMap> null;
    ASSERT_TRUE(null.SetResult(Raw(true, "null")));
    EXPECT_EQ(null.data, nullptr);

    ResultPierSDK<ObjectMap> save;
    ASSERT_TRUE(save.SetResult(Raw(true, R"({"coins":120,"name":"Ada","bag":[1,2]})")));
    ASSERT_TRUE(save.data);
    // any_cast needs the exact stored type. JSON integers arrive as long long, and asking for int
    // would throw.
    EXPECT_EQ(std::any_cast<long long>(save.data->at("coins")), 120);
    EXPECT_EQ(std::any_cast<std::string>(save.data->at("name")), "Ada");

    ResultPierSDK<ObjectMap> list;
    EXPECT_FALSE(list.SetResult(Raw(true, "[1]")));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("ObjectMap parse json data failed:[1], ", 0), 0u) << lines[0];
}

TEST_F(ResultPierSDKTest, AConversionErrorLeavesEarlierDataAndNeverLogsTheToken) {
    ResultPierSDK<BillingOrderData> r;
    ASSERT_TRUE(r.SetResult(Raw(true, R"({"orderId":"A1","purchaseToken":"tok-secret-1"})")));
    ASSERT_TRUE(r.data);
    auto first = r.data;
    // The order is well-formed JSON but has text in the numeric quality member, so conversion
    // fails after the same object already holds A1.
    EXPECT_FALSE(r.SetResult(Raw(true, R"({"orderId":"A2","purchaseToken":"tok-secret-2","quality":"x"})")));
    // This compares pointers: the earlier record itself must remain, not an equal copy.
    EXPECT_EQ(r.data, first) << "data stays as it was";
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].find("tok-secret"), std::string::npos) << lines[0];
    // The logged data still shows the key, with only the token's value replaced.
    EXPECT_NE(lines[0].find(R"("purchaseToken":"***")"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[0].rfind("BillingOrderData parse json data failed:", 0), 0u);

    ResultPierSDK<std::vector<BillingOrderData>> many;
    // The array breaks off after the comma, so the token has to be masked in text that can't be
    // parsed.
    EXPECT_FALSE(many.SetResult(Raw(true, R"([{"purchaseToken":"tok-secret-3"},)")));
    // A vector is named by its element type plus "[]". The line is read with back() because the
    // first failure's line is still in the list.
    EXPECT_EQ(lines.back().rfind("BillingOrderData[] parse json data failed:", 0), 0u);
    EXPECT_EQ(lines.back().find("tok-secret"), std::string::npos) << lines.back();
}

TEST_F(ResultPierSDKTest, DataCopyLinksTheRawAnswer) {
    ResultPierSDK<ExperimentData> src;
    src.SetResult(Raw(false, "{}", "why"));
    ResultPierSDK<ObjectMap> dst;
    // Source and target hold different record types. The copy goes through the common base and
    // carries the flag, the message and the link to the raw answer.
    ResultPierSDKBase::DataCopy(&src, &dst);
    EXPECT_FALSE(dst.success);
    EXPECT_EQ(dst.msg, "why");
    EXPECT_EQ(dst.SrcResult(), src.SrcResult());
    // A null on either side must be harmless and leave the target as it was.
    ResultPierSDKBase::DataCopy(nullptr, &dst);
    ResultPierSDKBase::DataCopy(&src, nullptr);
    EXPECT_EQ(dst.msg, "why");
}
