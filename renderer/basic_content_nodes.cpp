#include "renderer/basic_content_nodes.h"

#include "renderer/bind_paths.h"
#include "renderer/button_node.h"
#include "renderer/checkbox_node.h"
#include "renderer/divider_and_spacer_nodes.h"
#include "renderer/dropdown_node.h"
#include "renderer/icon_button_node.h"
#include "renderer/image_node.h"
#include "renderer/input_node.h"
#include "renderer/key_value_editor_node.h"
#include "renderer/text_node.h"
#include "renderer/textarea_node.h"
#include "renderer/studio_view_state.h"
#include "renderer/ui_state_snapshot.h"

namespace korvane {

void registerBasicContentBuilders() {
  registerTextNodeBuilders();
  registerImageNodeBuilder();
  registerDividerAndSpacerBuilders();
  registerButtonNodeBuilder();
  registerIconButtonNodeBuilder();
  registerTextareaNodeBuilder();
  registerInputNodeBuilders();
  registerCheckboxNodeBuilder();
  registerDropdownNodeBuilder();
  registerKeyValueNodeBuilders();
  // Flushes before a command write through the same path as typing; equal request fields are left
  // alone so that a flush does not save the workspace for nothing.
  setBoundValueWriter([](StudioViewState& view, const std::string& bind, const std::string& text) {
    if (bind.starts_with("activeRequest.") && resolveBindPath(view, bind) == text) return;
    setBoundValue(view, bind, text);
  });
}

}  // namespace korvane
