/*
 * Builds a collator for the user's locale with the given case sensitivity.
 */
#include "platform/Collation.h"

#include "platform/UserLocale.h"

QCollator NameCollator(Qt::CaseSensitivity Case) {
    QCollator collator(UserLocale());
    collator.setCaseSensitivity(Case);
    return collator;
}
