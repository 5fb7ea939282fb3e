/*
 * Tests the two error types. MyError's description is looked up in the bundle's strings table,
 * with the message itself as fallback; CustomError's case descriptions are fixed texts. Both are
 * thrown as exceptions whose what() gives the description. CustomError values also compare against
 * bare cases and hash, so a set keeps one entry per case.
 */
#include "model/Errors.h"

#include <gtest/gtest.h>

#include <unordered_set>

#include "model/LogFixture.h"

namespace {

using tuckaway::CustomError;
using tuckaway::MyError;

class ErrorsTest : public testsupport::LogFixture {};

TEST_F(ErrorsTest, MyErrorDescriptionIsTheLocalisedMessageOrTheMessageItself) {
    // The strings table maps the known message, so its description is translated while the unknown
    // one stays as given.
    useBundle({{"CFBundleIdentifier", std::string("com.tuckaway.Tuckaway")}},
              {{"Window not found", std::string("Das Fenster fehlt")}});
    const MyError known("Window not found");
    const MyError unknown("No such entry");
    EXPECT_EQ(known.msg(), "Window not found");
    EXPECT_EQ(known.description(), "Das Fenster fehlt");
    EXPECT_EQ(unknown.description(), "No such entry");
    // Equality goes by the message.
    EXPECT_EQ(known, MyError("Window not found"));

    try {
        throw MyError("Window not found");
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Das Fenster fehlt");
    }
}

TEST_F(ErrorsTest, CustomErrorDescriptionsStandAsGivenAndCasesCompareAndHash) {
    // Not looked up, even when the strings table has an entry for the text.
    useBundle({{"CFBundleIdentifier", std::string("com.tuckaway.Tuckaway")}},
              {{"There was no error", std::string("Kein Fehler")}});
    // The fixed text is used even though the table has a translation for it.
    EXPECT_EQ(CustomError(CustomError::noError).description(), "There was no error");
    EXPECT_EQ(CustomError(CustomError::eventTapFailure).description(), "An EventTap error has occured");

    try {
        throw CustomError(CustomError::eventTapFailure);
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "An EventTap error has occured");
    }
    try {
        throw CustomError(CustomError::eventTapFailure);
    } catch (const CustomError& e) {
        EXPECT_EQ(e, CustomError::eventTapFailure);
        EXPECT_NE(e, CustomError::noError);
    }
    // The duplicate noError collapses, leaving two entries.
    const std::unordered_set<CustomError> set{CustomError::noError, CustomError::eventTapFailure, CustomError::noError};
    EXPECT_EQ(set.size(), 2u);
}

}  // namespace
