// The headers of widgets.h and Qt Test's, compiled once for every test
// program (see cmake/precompiled.cmake).
#pragma once

#include "widgets.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
