// The widget layers' common headers and the test framework, parsed once per test program.
#pragma once
#include "pch_widgets.h"
#include <gtest/gtest.h>
#include <QSignalSpy>
#include <QTest>
