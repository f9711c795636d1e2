#pragma once

#include <QString>

class QWidget;

// The caption a control shows: a button's or label's text, a group box's title; empty for others.
QString ControlText(const QWidget* widget);

// Tool tips of the option controls: every widget below root that carries a control id (its "amId"
// property) with a text in the text table gets a tip titled with the control's own text (its first "&"
// removed) over that text, kept up for 20 seconds. With on false the tips are removed.
void ApplyControlToolTips(QWidget* root, bool on);
