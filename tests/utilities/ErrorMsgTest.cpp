/*
 * Checks how an error code is turned into a category and a message, and which state a newly built
 * ErrorMsg starts with. The parameterised test builds a const object for each table row and
 * compares both strings. The rows cluster around the edges of the code ranges, so a shifted bound
 * shows up as a wrong category. A separate test looks at the fields after construction and at a
 * copy.
 */
#include "utilities/ErrorMsg.h"

#include <gtest/gtest.h>

namespace {

struct ErrorCase {
    int code;
    const char* type;
    const char* message;
};

class ErrorMsgTable : public ::testing::TestWithParam<ErrorCase> { };

// Category and text are looked up separately: code 8 still belongs to the parser range but has no
// text of its own, so it gives "Parser Error" with "Unknown Error!".
TEST_P(ErrorMsgTable, GivesCategoryAndText)
{
    const ErrorMsg error(GetParam().code, "detail");
    EXPECT_EQ(error.GetErrorType(), GetParam().type);
    EXPECT_EQ(error.GetErrorMsg(), GetParam().message);
}

// Neighbouring rows pin the bounds: 19 is still a parser code and 20 a database code, 600 is
// network and 601 system, 12156 network and 12157 system.
INSTANTIATE_TEST_SUITE_P(ErrorMsg, ErrorMsgTable,
    ::testing::Values(ErrorCase { 0, "System Error", "Unknown Error!" },
        ErrorCase { 2, "Parser Error", "Unexpected HTML in RSS/XML parsing." },
        ErrorCase { 7, "Parser Error", "Parsing Aborted." },
        ErrorCase { 8, "Parser Error", "Unknown Error!" },
        ErrorCase { 19, "Parser Error", "Unknown Error!" },
        ErrorCase { 20, "Database Error", "Write Error" },
        ErrorCase { 39, "Database Error", "Unknown Error!" },
        ErrorCase { 40, "System Error", "Unknown Error!" },
        ErrorCase { 199, "System Error", "Unknown Error!" },
        ErrorCase { 302, "Network Error", "Invalid Redirection" },
        ErrorCase { 404, "Network Error", "Requested file not found." },
        ErrorCase { 504, "Network Error", "Gateway or Proxy Server Timeout" },
        ErrorCase { 600, "Network Error", "Unknown Error!" },
        ErrorCase { 601, "System Error", "Unknown Error!" },
        ErrorCase { 10003, "System Error", "Unknown Error!" },
        ErrorCase { 10004, "Network Error", "Unknown Error!" },
        ErrorCase { 10013, "Network Error", "Permission denied." },
        ErrorCase { 11005, "System Error", "Unknown Error!" },
        ErrorCase { 12029, "Network Error", "The attempt to connect to the server failed." },
        ErrorCase { 12156, "Network Error", "Unknown Error!" },
        ErrorCase { 12157, "System Error", "Unknown Error!" },
        ErrorCase { -1, "System Error", "Unknown Error!" }),
    [](const ::testing::TestParamInfo<ErrorCase>& info) {
        // Test names may hold only letters, digits and underscores, so the minus sign is spelled
        // out: -1 becomes CodeMinus1.
        return info.param.code < 0 ? "CodeMinus" + std::to_string(-info.param.code)
                                   : "Code" + std::to_string(info.param.code);
    });

TEST(ErrorMsg, Construction_SetsCodeAndSecondText)
{
    ErrorMsg error(404, "http://a.example/feed");
    EXPECT_EQ(error.m_nErrorCode, 404);
    EXPECT_EQ(error.m_nSecondCode, -1);
    EXPECT_EQ(error.m_sText2, "http://a.example/feed");
    EXPECT_TRUE(error.m_sText1.isEmpty());
    EXPECT_TRUE(error.m_dtDate.IsValid());
    // The unset date is valid and has the value 0.0, so IsValid cannot tell whether a date was
    // ever stored.
    EXPECT_EQ(error.m_dtDate.GetValue(), 0.0);

    // This field is not a constructor argument, so finding it in the copy shows that later changes
    // are copied too.
    error.m_sText5 = "five";
    const ErrorMsg copy = error;
    EXPECT_EQ(copy.m_sText5, "five");
    EXPECT_EQ(copy.GetErrorMsg(), "Requested file not found.");
}

} // namespace
