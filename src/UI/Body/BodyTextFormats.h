#pragma once

#include "UI/Body/FindHighlight.h"
#include "UI/Common/QtText.h"
#include "UI/Json/RoleText.h"

#include <QColor>
#include <QFont>
#include <string_view>

namespace quorvelin {

// The theme's colour for a role of printed JSON, in the current palette.
QColor roleColor(TextRole role);

// `text` as a styled text in `font`, each run in its role's colour.
StyledText styledText(const RoleText& text, const QFont& font);

} // namespace quorvelin
