/*
 * Checks that I/O errors built from an errno carry the runtime's message text and keep the code,
 * and that conversion errors can be caught through the Exception base with their message intact.
 */
#include "platform/Errors.h"

#include <cerrno>
#include <gtest/gtest.h>

namespace {

// Related errno values share one text, and any code without its own text becomes the generic
// message followed by the number, e.g. EIO, which is 5 on Linux, gives "Erreur E/S 5".
TEST(ErrorsTest, InOutErrorsCarryTheRuntimeTexts) {
    const struct {
        int Errno;
        const char* Text;
    } Cases[] = {
        {ENOENT, "Fichier introuvable"},
        {ENOTDIR, "Fichier introuvable"},
        {EACCES, "Accès au fichier refusé"},
        {EPERM, "Accès au fichier refusé"},
        {ENOSPC, "Disque plein"},
        {EDQUOT, "Disque plein"},
        {EIO, "Erreur E/S 5"},
        {EROFS, "Erreur E/S 30"},
    };
    for (const auto& Case : Cases) {
        const EInOutError Error(Case.Errno);
        EXPECT_EQ(Error.Message(), QString::fromUtf8(Case.Text)) << Case.Errno;
        EXPECT_EQ(Error.ErrorCode, Case.Errno);
        // what() must give the same message as UTF-8 bytes, accents included.
        EXPECT_STREQ(Error.what(), Case.Text);
    }
}

TEST(ErrorsTest, ConversionErrorsAreExceptionsWithTheirMessage) {
    try {
        throw EConvertError(QStringLiteral("'x' n'est pas une valeur entière correcte"));
    } catch (const Exception& E) {
        EXPECT_EQ(E.Message(), QStringLiteral("'x' n'est pas une valeur entière correcte"));
    }
}

} // namespace
