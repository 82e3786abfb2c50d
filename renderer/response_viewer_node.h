#pragma once
// The built-in node type `responseViewer`: the last response (or the stored `lastResponse` entry)
// as a panel of UI targets: title, status, JSON button, a progress bar while sending, and the Body
// and Headers tabs. The node's own keys are not read. Runtime overrides of the response targets are
// dropped whenever the store's response changes.

namespace korvane {

// Registers the builders of the viewer and of its pieces; idempotent. Also done at load time.
void registerResponseViewerBuilders();

}  // namespace korvane
