#pragma once
// The rich documents of the print forms' detail band, by job:
//   Estimate.h        the bounds, what a document holds and the quick first refusal made from it
//   Reading.h         reading RTF (Rtf.cpp), HTML and plain text into a text document
//   PageGeometry.h    lengths kept to the page before the layout
//   OwnPictures.h     a document's own pictures only: nothing named is loaded
//   Slicing.h         where a laid-out document is cut into the slices of its pages
//   Document.h        the document read and laid out in one process (what the worker does)
//   WorkerProtocol.h  what the program and the worker say; WorkerMain.cpp the worker itself
//   WorkerProcess.h   the program's side of a worker: its limits, its answers, its end
//   WorkerDocument.h  a document as the worker laid it out, drawn slice by slice
//   RichView.h        the report item that shows a stored document across pages

#include "platform/richdoc/Document.h"
#include "platform/richdoc/Estimate.h"
#include "platform/richdoc/Reading.h"
#include "platform/richdoc/RichView.h"
