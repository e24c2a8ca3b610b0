// SPDX-License-Identifier: MIT
#ifndef NAMESPACEREPORT_H
#define NAMESPACEREPORT_H

#include "runrecord.h"

// What the process in the namespace tells towers-play, in one write: the
// run's record, with the facts that process measures filled in.
using NamespaceReport = RunRecord;

#endif // NAMESPACEREPORT_H
