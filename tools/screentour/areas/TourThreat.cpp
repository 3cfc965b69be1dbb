#include "../ScreenTour.h"
#include "../TourAreas.h"

void tourThreat(ScreenTour& tour)
{
    Q_UNUSED(tour);
}
