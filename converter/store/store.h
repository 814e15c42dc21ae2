#pragma once
// The keyed-record store of the older product's project files: buffered
// files, pages and records, long records and key indexes.

#include "converter/store/bufferedfile.h"
#include "converter/store/longrecordstream.h"
#include "converter/store/storecursor.h"
#include "converter/store/storeerror.h"
#include "converter/store/storefile.h"
#include "converter/store/storeindex.h"
