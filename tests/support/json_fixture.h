#pragma once

// JSON fixtures for record tests: a fixture that is not JSON is a mistake in the test itself.
#include "data/dto/json_read.h"

#include <QByteArray>

inline zyn::Json parsed(const QByteArray &text)
{
    auto v = zyn::json::parse(std::string_view(text.constData(), size_t(text.size())));
    if (!v)
        qFatal("fixture is not JSON: %s", text.constData());
    return *v;
}
