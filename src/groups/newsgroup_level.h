// The newsgroup level: one call shows one newsgroup directory (its header, information panel
// and sub-newsgroups) and recurses into a chosen sub-newsgroup; ESC returns to the parent.
#pragma once

namespace groups {

// Works on names::group_path and group_name; both hold on return what they held at the call.
void newsgroup_level();

}  // namespace groups
