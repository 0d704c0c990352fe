// The "Transient List Table": the editor's list as a spreadsheet, one row per step, edited through the
// editor's own editing operations, with Copy and Paste of tab-separated text.
#pragma once

#include "document/DocumentSettings.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QStyledItemDelegate>

class QTableView;

namespace acs {
class CTransientEditorState;
}

// Column c of the model is transient column c; column 0 is the step number.
class CTransientTableModel : public QAbstractTableModel
{
	Q_OBJECT

public:
	explicit CTransientTableModel(acs::CTransientEditorState& state, QObject* parent = nullptr);

	int rowCount(const QModelIndex& parent = {}) const override;
	int columnCount(const QModelIndex& parent = {}) const override;
	QVariant data(const QModelIndex& index, int role) const override;
	QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
	Qt::ItemFlags flags(const QModelIndex& index) const override;
	bool setData(const QModelIndex& index, const QVariant& value, int role) override;

	// "%6.5g", or "FLOATMAX" for a value that is not finite.
	static QString ValueText(double value);
	void Reload();

private:
	acs::CTransientEditorState& m_state;
};

// Column 11 is chosen from the source's waveform names.
class CWaveformNameDelegate : public QStyledItemDelegate
{
	Q_OBJECT

public:
	CWaveformNameDelegate(const acs::CTransientEditorState& state, QObject* parent)
		: QStyledItemDelegate(parent), m_state(state)
	{
	}

	QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
	void setEditorData(QWidget* editor, const QModelIndex& index) const override;
	void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

private:
	const acs::CTransientEditorState& m_state;
};

class CTransientTable : public QDialog
{
	Q_OBJECT

public:
	static constexpr int DialogId = 144;
	static constexpr int GridId = 1199;

	// remembered: the window rectangle of the last table, or all zero.
	CTransientTable(acs::CTransientEditorState& state, const acs::WindowRect& remembered, QWidget* parent);

	void Reload();
	acs::WindowRect WindowRect() const;
	QTableView* Grid() const { return m_grid; }
	CTransientTableModel* Model() const { return m_model; }
	// The selection as rows of tab-separated cells.
	QString SelectionText() const;
	// Cells from tab-separated rows, from the current cell on; refused cells are left as they were.
	void PasteText(const QString& text);
	void Copy();
	void Paste();

signals:
	void Closed();

protected:
	void closeEvent(QCloseEvent* event) override;

private:
	void PlaceAt(const acs::WindowRect& remembered);

	QTableView* m_grid = nullptr;
	CTransientTableModel* m_model = nullptr;
};
