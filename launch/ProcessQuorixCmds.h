// The query launcher: a target sequence, read from the data file, aligned to
// each reference sequence of the active data and placed by least squares
// into the user tree of the references.
#pragma once

namespace zelk {

class TProcessPack;
class TDistPack;
class TSeqDistBase;
class TRuntimeProgress;

// ProcessQuorixCommand with the prototyper switch given: with it off, a
// confirmed options step goes on to the alignments, the distances and the
// placement thread.
void ProcessQuorixCommand(TProcessPack& request, bool prototyper);

// The distances among the reference sequences (step of the query launcher):
// a Stop the user asked for (the reporter's Stop is down) ends quietly
// (TQueryStopped), whatever the estimator raised then; running out of
// memory shows the memory box of the distance launchers and ends quietly,
// any other failure raises "Quorix analysis is not yet supported in the
// visual version of ZELK.".
struct TQueryStopped {};
void ComputeQueryReferenceDistances(TSeqDistBase& estimator, const TDistPack& pack,
                                    const TRuntimeProgress& progress);

} // namespace zelk
