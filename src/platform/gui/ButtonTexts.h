#pragma once
// The Chinese texts of the buttons in Qt's own dialogs, set by the program
// itself: Qt's translations may not be installed, and an "OK" under Chinese
// text reads as broken.
class QFileDialog;
class QMessageBox;

namespace platform {

void SetChineseButtonTexts(QMessageBox &box);
void SetChineseButtonTexts(QFileDialog &dialog);

} // namespace platform
