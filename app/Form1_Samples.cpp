/*
 * Wires the samples button to load the sample files into the list, reporting any failure under the
 * form's and handler's names.
 */
#include "app/Form1.h"

#include "app/SampleFiles.h"
#include "common/Failure.h"
#include "platform/widgets/ListView.h"

#include <QPushButton>

void Form1::wireSamples()
{
    connect(PushButton11, &QPushButton::clicked, this, &Form1::PushButton11_Click);
}

void Form1::PushButton11_Click()
{
    // One statement: a failure is reported and ends the command.
    ReportAndGoOn step(m_shell,
                       FormLocation(QStringLiteral("Form1"), QStringLiteral("PushButton11_Click")));
    step(10, [this] { SampleFiles::LoadSampleFiles(m_shell, m_settings, *ListView1); });
}
