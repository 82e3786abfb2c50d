/*
 * Types a password and Return into a focused line edit, clicks once in its window, and then reads
 * back what the filter's recorder kept. The filter has to exist before the input is sent, and the
 * field must hold the focus before typing starts. The text must arrive in the field while the
 * recorded events carry no trace of it.
 */
#include "shell/input_diagnostics_filter.h"

#include "workspace/workspace_store.h"

#include "support/temp_support_dir.h"

#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace korvane {
namespace {

std::vector<Json> eventsOf(InputDiagnostics& recorder, const std::string& prefix) {
  std::vector<Json> out;
  // Comparing at position 0 makes this a starts-with test, so "key" selects key.down and key.up
  // but not a type that merely contains the word.
  for (const auto& event : recorder.recentEvents())
    if (textOf(event, "type").rfind(prefix, 0) == 0) out.push_back(event);
  return out;
}

// Typing a password records that keys went down and up, never which keys they were.
TEST(InputDiagnosticsFilter, TypedTextLeavesNoLabelsAndStillReachesTheField) {
  test::TempSupportDir support;
  WorkspaceStore store;
  InputDiagnosticsFilter filter(store);
  QWidget window;
  auto* field = new QLineEdit(&window);
  (new QVBoxLayout(&window))->addWidget(field);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 5000));
  field->setFocus();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }, 5000));

  // Keys are sent to the window and not to the field, so the focus confirmed above decides where
  // they land.
  for (char c : std::string("hunter2")) QTest::keyClick(window.windowHandle(), c);
  QTest::keyClick(window.windowHandle(), Qt::Key_Return);
  EXPECT_EQ(field->text(), "hunter2");

  const auto keys = eventsOf(filter.recorder(), "key");
  // Eight keys give a down and an up each: seven letters and digits fill indexes 0 to 13, and
  // Return takes 14 and 15.
  ASSERT_EQ(keys.size(), 16u);
  for (std::size_t i = 0; i < 14; ++i) EXPECT_TRUE(keys[i]["logicalKey"].is_null()) << dumpCompact(keys[i]);
  EXPECT_EQ(keys[14]["type"], "key.down");
  EXPECT_EQ(keys[14]["logicalKey"], "Return");
  const std::string everything = dumpCompact(filter.recorder().recentEvents());
  EXPECT_EQ(everything.find("hunter"), std::string::npos);
  // A quoted single letter would betray a per-key label, which the search for the whole word
  // misses.
  EXPECT_EQ(everything.find("\"h\""), std::string::npos);

  QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(5, 5));
  const auto pointers = eventsOf(filter.recorder(), "pointer");
  ASSERT_EQ(pointers.size(), 2u);
  EXPECT_EQ(pointers[0]["type"], "pointer.down");
  EXPECT_EQ(pointers[1]["type"], "pointer.up");
  EXPECT_TRUE(pointers[1].contains("heldMs"));
}

}  // namespace
}  // namespace korvane
