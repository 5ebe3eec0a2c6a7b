#pragma once
// The About panel: the application icon, the name "Sorvane", its version and the credits
// line with the running savings total in 11-point type of the secondary colour. It is
// given its texts (the credits again each time it is shown) and holds nothing else. GUI
// thread only.

#include <QDialog>

class QLabel;

namespace sorvane::ui {

// The credits line: the "about.credits" format filled with the savings description.
[[nodiscard]] QString aboutCredits(const std::string& savedDescription);

class AboutDialog : public QDialog {
    Q_OBJECT
public:
    AboutDialog(const QString& credits, QWidget* parent = nullptr);

    [[nodiscard]] QLabel* creditsLabel() const { return m_credits; }
    void setCredits(const QString& credits);

private:
    QLabel* m_credits;
};

} // namespace sorvane::ui
