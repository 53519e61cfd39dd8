#pragma once

#include <QString>

class SensitiveValueRegistry;

// Replaces registered values and text that looks secret (share links, bearer tokens,
// JWT-like tokens, key=value secrets, public IP addresses) with bracketed markers.
QString redactSensitiveText(const QString &text);
QString redactSensitiveText(const QString &text, const SensitiveValueRegistry &registry);
