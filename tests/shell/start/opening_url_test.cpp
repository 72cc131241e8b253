// The start parameter of an opening URL, as scripts read it.
#include "shell/start/opening_url.h"

#include <gtest/gtest.h>

#include "platform/base/mem.h"
#include "platform/port/sys_info.h"
#include "shell/start/host_state.h"
#include "support/shell_home.h"

TEST(OpeningUrl, StartParameterTable) {
    const struct {
        const char* url;
        const char* param;  // null: no start parameter
    } cases[] = {
        {"com.orbisoft.sample://a%20b", "a b"},
        {"com.orbisoft.sample://", ""},
        {"https://example.org/?x=1", nullptr},
        {"COM.ORBISOFT.SAMPLE://a", nullptr},  // the prefix is matched exactly
        {"x-open:com.orbisoft.sample://page?id=7&n=a+b", "page?id=7&n=a+b"},
        // The text after the first occurrence, later ones included.
        {"com.orbisoft.sample://com.orbisoft.sample://x", "com.orbisoft.sample://x"},
        {"com.orbisoft.sample://%E4%B8%AD%e6%96%87", "\xE4\xB8\xAD\xE6\x96\x87"},
        {"com.orbisoft.sample://100%25", "100%"},
        // Escapes that do not decode give no parameter, as a failed decode does.
        {"com.orbisoft.sample://a%2", nullptr},
        {"com.orbisoft.sample://a%zz", nullptr},
        {"com.orbisoft.sample://%FF", nullptr},
        {"com.orbisoft.sample://%C0%AF", nullptr},  // overlong "/"
        {"com.orbisoft.sample://%ED%A0%80", nullptr},  // a lone surrogate
    };
    for (const auto& c : cases) {
        std::string param = "untouched";
        bool found = OpeningUrl_StartParam(c.url, &param);
        EXPECT_EQ(found, c.param != nullptr) << c.url;
        if (c.param) {
            EXPECT_EQ(param, c.param) << c.url;
        }
    }
}

TEST(OpeningUrl, LongParameterIsCutAtAWholeCharacter) {
    testsupport::ShellHome home;
    // 1021 bytes, then a three-byte character that would end at byte 1024.
    std::string url = kOpeningUrlPrefix + std::string(1021, 'a') + "%E4%B8%AD";
    std::string param;
    ASSERT_TRUE(OpeningUrl_StartParam(url, &param));
    EXPECT_EQ(param.size(), 1024u);  // kept whole by the shell
    Host_SetStartParam(param);
    char* text = Sys_GetAppStartParam();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text), std::string(1021, 'a'));
    Mem_Free(text);
}
