/*
 * Narrows the selection to one name, or keeps the marks when that name is empty.
 */
#include "zoryx/commands/program_state.h"

void SelectOnly(Selection& selection, const NameText& name) {
  if (name.Empty()) return;
  selection.Items[1].Name = name;
  selection.Count = 1;
}
