#pragma once

#include <QString>

#include <string>

// Byte strings meet the widgets here and nowhere else. Names, descriptions
// and addresses are kept as bytes; the widgets show them as UTF-8, the
// locale's encoding on these systems, so text typed in any script comes back
// unchanged.
QString FromBytes(const std::string& bytes);
std::string ToBytes(const QString& text);
