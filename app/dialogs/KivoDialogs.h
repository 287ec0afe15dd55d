// The small modal dialogs of the Help menu and the name prompt, made from their templates, and
// File Open's chooser behind a replaceable seam.
#pragma once

#include <wx/dialog.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class wxListBox;
class wxTextCtrl;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;

// Help > About: the program icon, the version line and OK.
class CAboutDlg : public wxDialog {
  public:
    explicit CAboutDlg(wxWindow* parent);
    bool IsMade() const { return m_bMade; }
    int DoModal();

  private:
    bool m_bMade = false;
};

// Help > License: the libraries this build links and their licences, one line each.
class CLicenseDlg : public wxDialog {
  public:
    explicit CLicenseDlg(wxWindow* parent);
    bool IsMade() const { return m_bMade; }
    int DoModal();
    bool OnInitDialog();
    void DoDataExchange();
    wxListBox* GetListBox() const { return m_listBox; }
    // The string ids of the lines, in order.
    static const std::vector<unsigned>& LineIds();

  private:
    bool m_bMade = false;
    wxListBox* m_listBox = nullptr;
};

// A one-line text entry: the caller sets the title and may preset the text; after OK the entered
// text (empty too) is in m_strText, after Cancel it stays as preset.
class CSingleStringDlg : public wxDialog {
  public:
    explicit CSingleStringDlg(wxWindow* parent);
    // IDOK or IDCANCEL.
    int DoModal();
    bool OnInitDialog();
    // Edit box -> text when `save`, text -> edit box otherwise.
    void DoDataExchange(bool save);
    wxTextCtrl* GetEdit() const { return m_edit; }

    std::wstring m_strTitle;
    std::wstring m_strText;

  private:
    bool m_bMade = false;
    wxTextCtrl* m_edit = nullptr;
};

void KivoShowAboutDialog(wxWindow* parent);
void KivoShowLicenseDialog(wxWindow* parent);

// ---- File Open ----

// What the open dialog is asked to show.
struct KivoFileDialogRequest {
    std::wstring title;
    std::wstring wildcard;  // the toolkit's form: "name|patterns|name|patterns"
    int filterIndex = 0;
    std::wstring folder;    // empty: the toolkit chooses
    std::wstring fileName;
};
// Shows the dialog; the chosen path, or nothing on Cancel.
using KivoFileDialogSeam = std::function<std::optional<std::wstring>(const KivoFileDialogRequest&, wxWindow* parent)>;
// Null puts the toolkit's file dialog back.
void KivoSetFileDialogSeam(KivoFileDialogSeam seam);
// An open dialog for one existing file, through the seam when one is set.
std::optional<std::wstring> KivoRunFileDialog(const KivoFileDialogRequest& request, wxWindow* parent);
// A pattern that matches an extension in any case ("mp4" -> "*.[mM][pP]4").
std::wstring KivoAnyCasePattern(const std::wstring& extension);

// The fields of a document template string ("\n"-separated, as string 135).
struct KivoDocTemplateStrings {
    std::wstring windowTitle, docName, fileNewName, filterName, filterExt, regFileTypeId, regFileTypeName;
    static KivoDocTemplateStrings Parse(const std::wstring& text);
};

// The command File Open (57601): asks for one existing file and opens it in the document.
void KivoOnFileOpen();

